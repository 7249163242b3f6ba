// service_json.cpp - per-thread jsoncpp reader and writer of the service.
#include "service_json.h"

#include <memory>
#include <sstream>

namespace
{

Json::CharReader &Reader()
{
    thread_local std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    return *reader;
}

Json::StreamWriter &Writer()
{
    thread_local std::unique_ptr<Json::StreamWriter> writer(Json::StreamWriterBuilder().newStreamWriter());
    return *writer;
}

} // namespace

bool ServiceParseJson(const char *text, size_t length, Json::Value *root)
{
    return Reader().parse(text, text + length, root, nullptr);
}

std::string ServiceWriteJson(const Json::Value &value)
{
    thread_local std::ostringstream out;
    out.str(std::string());
    out.clear();
    Writer().write(value, &out);
    out << '\n';
    return out.str();
}
