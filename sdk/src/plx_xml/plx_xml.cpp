// plx_xml.cpp - the XML reader on pugixml.
//
// A tree owns the pugixml document, the copy of the text it was parsed from
// in place (in the same block as the tree, so a parse copies the text once)
// and the element handles that lookups hand out (the root's is the first);
// they go with it, so a caller frees only the root.
#include "plx_xml.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include <openssl/crypto.h>
#include <pugixml.hpp>

struct PLX_XML_NODE {
    pugi::xml_node_struct *element = nullptr; // plain, so a fresh tree runs no constructor per slot
    struct PlxXmlTree *tree = nullptr;        // set on the root handle only
};

struct PlxXmlTree {
    pugi::xml_document document;
    // Element handles of lookups, so none needs an allocation of its own in
    // the common case; their addresses stay put until the tree goes.
    static constexpr size_t kInline = 16;
    PLX_XML_NODE handles[kInline];
    size_t used = 0;
    std::vector<std::unique_ptr<PLX_XML_NODE>> more;
    // The parent of the last path looked up: readers ask for several
    // children of one element in a row, and the tree never changes.
    static constexpr size_t kParentPathRoom = 128;
    char lastParentPath[kParentPathRoom];
    size_t lastParentPathLength = 0; // 0: nothing remembered
    pugi::xml_node_struct *lastParent = nullptr;

    size_t textLength = 0;
    // The text sits right behind the tree, in its block.
    char *Text() { return reinterpret_cast<char *>(this + 1); }

    PLX_XML_NODE *NewHandle(pugi::xml_node element)
    {
        PLX_XML_NODE *handle = nullptr;
        if (used < kInline) {
            handle = &handles[used++];
        } else {
            more.push_back(std::make_unique<PLX_XML_NODE>());
            handle = more.back().get();
        }
        handle->element = element.internal_object();
        return handle;
    }
};

namespace
{

// The trees hold conference passwords and accounts: every block pugixml
// gives back is wiped before it is freed. Its size sits in front of it.
constexpr size_t kSizeRoom = alignof(std::max_align_t);

void *WipingAllocate(size_t size)
{
    auto *block = static_cast<unsigned char *>(std::malloc(size + kSizeRoom));
    if (block == nullptr) {
        return nullptr;
    }
    std::memcpy(block, &size, sizeof(size));
    return block + kSizeRoom;
}

void WipingDeallocate(void *pointer)
{
    if (pointer == nullptr) {
        return;
    }
    unsigned char *block = static_cast<unsigned char *>(pointer) - kSizeRoom;
    size_t size = 0;
    std::memcpy(&size, block, sizeof(size));
    OPENSSL_cleanse(pointer, size);
    std::free(block);
}

// Installed before main, ahead of any pugixml allocation (this layer is
// pugixml's only user).
const bool kWipingInstalled = [] {
    pugi::set_memory_management_functions(WipingAllocate, WipingDeallocate);
    return true;
}();

// Character and predefined references are read; a document type
// declaration is skipped unread (pugixml never defines entities from it).
// A text that comes first in its element is kept on the element itself:
// one node less for every leaf, and the readers only ever read leaves.
constexpr unsigned kParseOptions =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_embed_pcdata;

// Skips past the first `token` at or after `p`; `end` when there is none.
const char *SkipPast(const char *p, const char *end, std::string_view token)
{
    const std::string_view rest(p, static_cast<size_t>(end - p));
    const size_t at = rest.find(token);
    return at == std::string_view::npos ? end : p + at + token.size();
}

// Past the '>' of a tag that starts at `p`, quoted values skipped (they may
// hold '>'); `empty` tells "<a/>". Most tags hold no quote: one search each.
const char *SkipTag(const char *p, const char *end, bool *empty)
{
    while (p < end) {
        const char *close = static_cast<const char *>(std::memchr(p, '>', static_cast<size_t>(end - p)));
        if (close == nullptr) {
            return end;
        }
        const char *quote = nullptr;
        for (const char *q = p; q < close; ++q) {
            if (*q == '"' || *q == '\'') {
                quote = q;
                break;
            }
        }
        if (quote == nullptr) {
            *empty = close[-1] == '/';
            return close + 1;
        }
        const char *after =
            static_cast<const char *>(std::memchr(quote + 1, *quote, static_cast<size_t>(end - quote - 1)));
        if (after == nullptr) {
            return end;
        }
        p = after + 1;
    }
    return end;
}

// Past a document type declaration, its internal subset included.
const char *SkipDoctype(const char *p, const char *end)
{
    char quote = 0;
    bool subset = false;
    for (; p < end; ++p) {
        if (quote != 0) {
            quote = *p == quote ? '\0' : quote;
        } else if (*p == '"' || *p == '\'') {
            quote = *p;
        } else if (subset && std::string_view(p, static_cast<size_t>(end - p)).substr(0, 4) == "<!--") {
            p = SkipPast(p, end, "-->") - 1;
        } else if (*p == '[') {
            subset = true;
        } else if (*p == ']') {
            subset = false;
        } else if (*p == '>' && !subset) {
            return p + 1;
        }
    }
    return end;
}

// True when no element of a well-formed text nests deeper than `limit`,
// counted on the text itself: walking the parsed tree through the
// library's calls costs about a third of the parse.
bool WithinDepth(const char *text, size_t length, unsigned limit)
{
    const char *p = text;
    const char *end = text + length;
    unsigned depth = 0;
    while ((p = static_cast<const char *>(std::memchr(p, '<', static_cast<size_t>(end - p)))) != nullptr) {
        const std::string_view rest(p, static_cast<size_t>(end - p));
        if (rest.size() < 2) {
            break;
        }
        if (rest[1] == '/') {
            depth -= depth > 0 ? 1 : 0;
            p = SkipPast(p, end, ">");
        } else if (rest[1] == '?') {
            p = SkipPast(p, end, "?>");
        } else if (rest.substr(0, 4) == "<!--") {
            p = SkipPast(p, end, "-->");
        } else if (rest.substr(0, 9) == "<![CDATA[") {
            p = SkipPast(p, end, "]]>");
        } else if (rest[1] == '!') {
            p = SkipDoctype(p, end);
        } else {
            bool empty = false;
            p = SkipTag(p + 1, end, &empty);
            if (!empty && ++depth > limit) {
                return false;
            }
        }
        if (p == end) {
            break;
        }
    }
    return true;
}

// Every element of a well-formed text nested deeper than `limit` has a start
// and an end tag, so a text with fewer '<' than twice `limit` + 1 cannot be;
// a count that stops at that bound spares the scan for the common short
// answer. Counted in blocks that fit a byte, so the loop runs on vectors.
bool CouldBeDeeper(const char *text, size_t length, unsigned limit)
{
    const size_t bound = 2 * (static_cast<size_t>(limit) + 1);
    size_t tags = 0;
    for (size_t at = 0; at < length;) {
        const size_t block = std::min<size_t>(255, length - at);
        unsigned char inBlock = 0;
        for (size_t i = 0; i < block; ++i) {
            inBlock += text[at + i] == '<' ? 1 : 0;
        }
        tags += inBlock;
        if (tags >= bound) {
            return true;
        }
        at += block;
    }
    return false;
}

// A tree with a copy of `text` behind it, in one block; null when out of
// memory.
PlxXmlTree *NewTree(const char *text, size_t length)
{
    void *block = std::malloc(sizeof(PlxXmlTree) + length + 1);
    if (block == nullptr) {
        return nullptr;
    }
    PlxXmlTree *tree = new (block) PlxXmlTree;
    tree->textLength = length;
    std::memcpy(tree->Text(), text, length + 1);
    return tree;
}

// The parsed text holds the answer's secrets: wiped in one call once the
// document that points into it is gone.
void DeleteTree(PlxXmlTree *tree)
{
    char *text = tree->Text();
    const size_t length = tree->textLength;
    tree->~PlxXmlTree();
    OPENSSL_cleanse(text, length + 1);
    std::free(tree);
}

// The first child element of `parent` named `name`, or an empty handle.
// The library's own search wants a terminated name: a short one is copied
// to the stack, a longer one compared child by child.
pugi::xml_node FirstChildNamed(pugi::xml_node parent, std::string_view name)
{
    char terminated[64];
    if (name.size() < sizeof(terminated)) {
        std::memcpy(terminated, name.data(), name.size());
        terminated[name.size()] = '\0';
        return parent.child(terminated);
    }
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && name == child.name()) {
            return child;
        }
    }
    return pugi::xml_node();
}

// The element named by the dotted `path` (see PLX_XML_GetNodeByUrl), or an
// empty handle.
pugi::xml_node ElementOnPath(pugi::xml_node root, std::string_view path)
{
    const size_t dot = path.find('.');
    if (path.substr(0, dot) != root.name()) {
        return pugi::xml_node();
    }
    pugi::xml_node current = root;
    for (size_t at = dot; at != std::string_view::npos && current;) {
        const size_t next = path.find('.', at + 1);
        current = FirstChildNamed(current,
                                  path.substr(at + 1, next == std::string_view::npos ? next : next - at - 1));
        at = next;
    }
    return current;
}

} // namespace

extern "C" uint32_t PLX_XML_Parse(const char *text, PLX_XML_NODE **root)
{
    if (root != nullptr) {
        *root = nullptr;
    }
    if (text == nullptr || root == nullptr || !kWipingInstalled) {
        return PLX_XML_E_PARAM;
    }
    const size_t length = std::strlen(text);
    PlxXmlTree *tree = NewTree(text, length);
    if (tree == nullptr) {
        return PLX_XML_E_NOMEM;
    }
    const pugi::xml_parse_result parsed =
        tree->document.load_buffer_inplace(tree->Text(), length, kParseOptions, pugi::encoding_utf8);
    uint32_t result = 0;
    pugi::xml_node element = tree->document.document_element();
    if (parsed.status == pugi::status_out_of_memory) {
        result = PLX_XML_E_NOMEM;
    } else if (!parsed || !element) {
        result = PLX_XML_E_SYNTAX;
    } else if (CouldBeDeeper(text, length, PLX_XML_MAX_DEPTH) &&
               !WithinDepth(text, length, PLX_XML_MAX_DEPTH)) {
        result = PLX_XML_E_DEPTH;
    }
    if (result == 0) {
        PLX_XML_NODE *handle = tree->NewHandle(element); // the first slot: no allocation
        handle->tree = tree;
        *root = handle;
    }
    if (result != 0) {
        DeleteTree(tree);
    }
    return result;
}

extern "C" uint32_t PLX_XML_GetNodeByUrl(const PLX_XML_NODE *root, const char *path, PLX_XML_NODE **node)
{
    if (node != nullptr) {
        *node = nullptr;
    }
    if (root == nullptr || root->tree == nullptr || path == nullptr || node == nullptr) {
        return PLX_XML_E_PARAM;
    }
    PlxXmlTree &tree = *root->tree;
    const std::string_view whole(path);
    const size_t lastDot = whole.rfind('.');
    pugi::xml_node found;
    if (lastDot == std::string_view::npos) {
        found = ElementOnPath(pugi::xml_node(root->element), whole);
    } else {
        const std::string_view parentPath = whole.substr(0, lastDot);
        pugi::xml_node parent;
        if (tree.lastParentPathLength != 0 &&
            parentPath == std::string_view(tree.lastParentPath, tree.lastParentPathLength)) {
            parent = pugi::xml_node(tree.lastParent);
        } else {
            parent = ElementOnPath(pugi::xml_node(root->element), parentPath);
            if (parentPath.size() <= PlxXmlTree::kParentPathRoom) {
                std::memcpy(tree.lastParentPath, parentPath.data(), parentPath.size());
                tree.lastParentPathLength = parentPath.size();
                tree.lastParent = parent.internal_object();
            }
        }
        found = parent ? FirstChildNamed(parent, whole.substr(lastDot + 1)) : pugi::xml_node();
    }
    if (!found) {
        return PLX_XML_E_NOTFOUND;
    }
    try {
        *node = tree.NewHandle(found);
    } catch (const std::bad_alloc &) {
        return PLX_XML_E_NOMEM;
    }
    return 0;
}

extern "C" uint32_t PLX_XML_GetNodeValue(const PLX_XML_NODE *node, char ** /*word*/, uint32_t /*reserved1*/,
                                         uint32_t /*reserved2*/, const char **text)
{
    if (text != nullptr) {
        *text = nullptr;
    }
    if (node == nullptr || text == nullptr) {
        return PLX_XML_E_PARAM;
    }
    // A text that came first sits on the element itself (never empty then).
    const pugi::xml_node element(node->element);
    const char *embedded = element.value();
    if (embedded[0] != '\0') {
        *text = embedded;
        return 0;
    }
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            *text = child.value();
            return 0;
        }
    }
    return PLX_XML_E_NOTFOUND;
}

extern "C" void PLX_XML_FreeNode(PLX_XML_NODE *root)
{
    if (root != nullptr && root->tree != nullptr) {
        DeleteTree(root->tree);
    }
}
