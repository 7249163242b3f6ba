// A watch over the process's heap, for the test that looks for secrets left
// in memory. Linked into that one test only: it replaces malloc and free.
//
// While it watches, every block allocated is listed with its owner, and
// every block freed is searched for the watched texts before it goes back
// to the allocator (a block found holding one is zeroed then, so a later
// tenant of the same memory is not blamed for it). The owner of an
// allocation or a release is the first caller frame outside the C and C++
// runtimes and the JSON libraries: the executable (the module, its platform
// layers, the test) or another library (libcurl, OpenSSL, ...). The JSON
// libraries work for their caller, except jsoncpp's reader, whose own
// temporaries count as the library's.
//
// ZEL_HEAP_TRACE=1 in the environment prints the stack of every release
// found holding a watched text, on stderr.
//
// What it does not see: thread stacks, the libraries' own static data, and
// memory released before the watch began. Under a sanitizer, which brings
// its own allocator, it is not available.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zeltest
{
namespace heap
{

enum class Owner { kModule, kLibrary };

// A text to look for and the name it is reported by (the text itself is
// never copied out of the watch, or the test would find its own copies).
struct Secret {
    const char *label;
    const char *text;
};

struct Finding {
    std::string secret; // the label of the text found
    Owner owner = Owner::kModule;
    std::string where; // "freed", "live block" or "static data"
};

bool Available();
// Starts watching for `secrets` (at most 8 texts of at most 127 bytes; the
// labels must outlive the watch).
void Watch(const std::vector<Secret> &secrets);
void Stop();
// Copies found in blocks freed since Watch (each block once).
std::vector<Finding> Released();
// Copies in the live blocks allocated since Watch and in the executable's
// writable data (its globals).
std::vector<Finding> Live();

// "3 x access token (module, freed)" lines, for a failure message.
std::string Describe(const std::vector<Finding> &findings);

} // namespace heap
} // namespace zeltest
