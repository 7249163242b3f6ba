// The XML layer and the stage-two read of the site's answer (the registe-1
// fixture, with an account) against pugixml alone, in one run; the log is
// not started.
//
// Baseline: pugixml's load_buffer of the text into a document, destroyed.
// Layer: PLX_XML_Parse + PLX_XML_FreeNode (the same parse, plus the depth
// walk and the tree handle), counter "ratio" against the baseline, target
// <= 1.10. StageTwoRead: the three readers of a registe-1 answer (result
// code, account, conference), each parsing the text by itself by design,
// counter "ratio", target <= 3.5. Both sides use the layer's wiping
// allocator, which pugixml takes process-wide.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <pugixml.hpp>

#include "bench_support.h"
#include "plx_xml.h"
#include "readers/quorvel_xml.h"

namespace
{

const std::string &Answer()
{
    static const std::string text =
        zelbench::ReadWholeFile(std::string(ZEL_FIXTURES_DIR) + "/guest/account.xml");
    return text;
}

zelbench::SameRunBaseline g_baseline;

void PugixmlLoadBuffer(benchmark::State &state)
{
    const std::string &text = Answer();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        pugi::xml_document document;
        const pugi::xml_parse_result result = document.load_buffer(
            text.c_str(), text.size(), pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol,
            pugi::encoding_utf8);
        benchmark::DoNotOptimize(result.status);
    }
    g_baseline.Record(start, state);
}

void PlxXmlParseAndFree(benchmark::State &state)
{
    const std::string &text = Answer();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        PLX_XML_NODE *root = nullptr;
        const uint32_t ret = PLX_XML_Parse(text.c_str(), &root);
        benchmark::DoNotOptimize(ret);
        PLX_XML_FreeNode(root);
    }
    g_baseline.Report(state, start);
}

void StageTwoRead(benchmark::State &state)
{
    const std::string &text = Answer();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        LOGIN_S_TEMPUSER_INFO info{};
        uint32_t ret = XmlParseResultCodeAndDesc(text.c_str(), &info);
        ret |= XmlParseTempuserAccountInfo(text.c_str(), &info);
        ret |= XmlParseTempuserConfInfo(text.c_str(), &info);
        benchmark::DoNotOptimize(ret);
        benchmark::DoNotOptimize(info);
    }
    g_baseline.Report(state, start);
}

} // namespace

// The baseline runs first: the others divide by it.
BENCHMARK(PugixmlLoadBuffer);
BENCHMARK(PlxXmlParseAndFree);
BENCHMARK(StageTwoRead);
BENCHMARK_MAIN();
