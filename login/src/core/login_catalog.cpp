// login_catalog.cpp - name and text lookups over the catalogue's lists.
// Pure data: no state, no lock, callable from any thread at any time.
#include "core/login_catalog.h"

#include <algorithm>
#include <iterator>

namespace
{

// One row shape serves all three lists, so the same order check and the same search work on each
// table. Both pointers refer to string literals, so a row owns nothing, and what the lookups hand
// out stays valid for the whole run and must not be freed.
struct NameRow {
    uint32_t value;
    // Holds the constant exactly as the list spells it, because the row macros stringize it.
    // LOGIN_E_CHANG_PWD therefore comes out as "LOGIN_E_CHANG_PWD", and renaming a constant also
    // changes the name reported for it.
    const char *name;
    // Null in every request and event row; every result row carries a sentence here.
    const char *text; // results only
};

// Turns X(LOGIN_E_SET_PROXY, SetProxyServer) into {LOGIN_E_SET_PROXY, "LOGIN_E_SET_PROXY",
// nullptr}. The handler argument is dropped, so these tables need no handler declarations and do
// not refer to the handler functions.
#define REQUEST_ROW(name, handler) {name, #name, nullptr},
// The list takes two row makers, so this one has to be passed as well. It builds the same kind of
// row as REQUEST_ROW, which means a request moved from X to P keeps its name here.
#define PENDING_ROW(name) {name, #name, nullptr},
// The array length follows from the number of list entries, so adding a request needs no change
// here. It has to stay constexpr, because the order check below reads the rows at compile time.
constexpr NameRow kRequests[] = {LOGIN_REQUEST_LIST(REQUEST_ROW, PENDING_ROW)};
#undef PENDING_ROW
#undef REQUEST_ROW

// Neither `logged` nor `release` reaches the row. An event with logged set to 0, such as
// LOGIN_E_EVT_GLOBAL_DETECT_RESULT, still gets a row with its own name, so code that wants the
// "LOGIN_E_EVT_END" substitution has to apply the flag itself.
#define EVENT_ROW(name, logged, release) {name, #name, nullptr},
// The two markers LOGIN_E_EVT_BEGIN and LOGIN_E_EVT_END are ordinary list entries, so they have
// rows and can be looked up like the other events.
constexpr NameRow kEvents[] = {LOGIN_EVENT_LIST(EVENT_ROW)};
#undef EVENT_ROW

// A text written as several adjacent literals in the list is still a single macro argument, and
// the compiler joins the pieces into one string. Commas inside the quotes do not split the
// argument.
#define RESULT_ROW(name, text) {name, #name, text},
constexpr NameRow kResults[] = {LOGIN_RESULT_LIST(RESULT_ROW)};
#undef RESULT_ROW

// Compares each row with the one before it, which is enough to prove the order of the whole table.
// The array is taken by reference so that N is deduced; passed as a pointer, the table would lose
// its length. As a constexpr function it can run inside the static_asserts below, where a table
// that fails stops the build.
template <size_t N> constexpr bool StrictlyAscending(const NameRow (&rows)[N])
{
    // Starts at 1 so that rows[i - 1] exists from the first pass; a table with a single row passes
    // without a comparison.
    for (size_t i = 1; i < N; ++i) {
        // The test is >= and not >, so equal neighbours fail too. With the values 1, 2, 2 the pass
        // for i = 2 compares 2 with 2 and returns false. Two rows with one value would otherwise
        // leave the second one unreachable, since the search stops at the first.
        if (rows[i - 1].value >= rows[i].value) {
            return false;
        }
    }
    return true;
}
// What counts is the numeric value of the constants, not their names or any grouping by topic: a
// new request goes between the neighbours whose ids enclose its own. Without this check a
// misplaced row would still compile, and the bisection could then miss it or other rows that are
// present.
static_assert(StrictlyAscending(kRequests), "LOGIN_REQUEST_LIST must be sorted by id, without duplicates");
static_assert(StrictlyAscending(kEvents), "LOGIN_EVENT_LIST must be sorted by id, without duplicates");
// Result rows are ordered by the value of the code as well, which is why the
// LOGIN_E_ERR_HTTP_RESULT_* entries do not follow the numbers in their names: 26 comes first, then
// 160, 135 and 300.
static_assert(StrictlyAscending(kResults), "LOGIN_RESULT_LIST must be sorted by code, without duplicates");

// Bisects one table and returns the matching row, or null when the value has no row. The table
// must be in strictly ascending order, which the static_asserts above guarantee for all three. A
// row's position cannot stand in for its id, because the ids have gaps: by the numbers in
// login_main_settings.h, SetUsgHttpHeader is 29 and QuorvelSetClientCapability is 45, yet only
// eleven rows lie between them where fifteen would fit.
template <size_t N> const NameRow *Find(const NameRow (&rows)[N], uint32_t value)
{
    // Yields the first row whose value is not below the key. std::lower_bound calls the comparison
    // with the element first and the key second, so the lambda's two different parameter types
    // must stay in that order. The 82 request rows take about seven comparisons.
    const NameRow *it = std::lower_bound(std::begin(rows), std::end(rows), value,
                                         [](const NameRow &row, uint32_t key) { return row.value < key; });
    // Both tests are needed, in this order. A value above the last row gives the end pointer,
    // which must not be read; a value that falls in a gap gives the next larger row, which only
    // the equality test rejects.
    return (it != std::end(rows) && it->value == value) ? it : nullptr;
}

} // namespace

// Searches the request rows alone. An event id passed here is treated as a request id, so it gives
// null or the name of an unrelated request; event ids belong in LoginCatalogEventName.
const char *LoginCatalogRequestName(uint32_t id)
{
    const NameRow *row = Find(kRequests, id);
    // The row pointer is tested before it is read, so an unlisted id gives null and not a crash.
    // No substitute text is made up for it, and a caller that prints the name has to deal with
    // null first.
    return row != nullptr ? row->name : nullptr;
}

// Works like the request lookup but on the event rows, and ignores whether the event is marked as
// logged in the list.
const char *LoginCatalogEventName(uint32_t id)
{
    const NameRow *row = Find(kEvents, id);
    return row != nullptr ? row->name : nullptr;
}

// Gives the constant's spelling, suited to logs and to searching the source, while
// LoginCatalogResultText gives the sentence for a user. Both read the same row, so for any one
// code they either both find something or both return null.
const char *LoginCatalogResultName(uint32_t code)
{
    const NameRow *row = Find(kResults, code);
    return row != nullptr ? row->name : nullptr;
}

// Only kResults may be searched here, as the other two tables hold null in their text field.
const char *LoginCatalogResultText(uint32_t code)
{
    const NameRow *row = Find(kResults, code);
    // Since each result entry supplies a text, null here can only mean that the code is not in
    // LOGIN_RESULT_LIST.
    return row != nullptr ? row->text : nullptr;
}
