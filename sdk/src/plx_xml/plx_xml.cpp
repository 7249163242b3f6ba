// plx_xml.cpp - the XML reader on pugixml.
//
// A tree is one PLX_XML_NODE that owns the pugixml document; the element
// handles that lookups hand out live in the tree beside it and go with it,
// so a caller frees only the root.
#include "plx_xml.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string_view>
#include <utility>

#include <openssl/crypto.h>
#include <pugixml.hpp>

struct PLX_XML_NODE {
    pugi::xml_node element;
    struct PlxXmlTree *tree = nullptr; // set on the root handle only
};

struct PlxXmlTree {
    pugi::xml_document document;
    std::deque<PLX_XML_NODE> handed; // element handles of lookups; addresses stay put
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
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol;

// Deepest element nesting below `root`, counted without recursion, stopping
// as soon as it passes `limit`.
bool WithinDepth(pugi::xml_node root, unsigned limit)
{
    unsigned depth = 1;
    pugi::xml_node node = root;
    while (true) {
        pugi::xml_node child = node.first_child();
        while (child && child.type() != pugi::node_element) {
            child = child.next_sibling();
        }
        if (child) {
            if (++depth > limit) {
                return false;
            }
            node = child;
            continue;
        }
        // Climb until an element has a next element sibling.
        while (true) {
            if (node == root) {
                return true;
            }
            pugi::xml_node next = node.next_sibling();
            while (next && next.type() != pugi::node_element) {
                next = next.next_sibling();
            }
            if (next) {
                node = next;
                break;
            }
            node = node.parent();
            --depth;
        }
    }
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
    PlxXmlTree *tree = new (std::nothrow) PlxXmlTree;
    if (tree == nullptr) {
        return PLX_XML_E_NOMEM;
    }
    const pugi::xml_parse_result parsed =
        tree->document.load_buffer(text, std::strlen(text), kParseOptions, pugi::encoding_utf8);
    uint32_t result = 0;
    pugi::xml_node element = tree->document.document_element();
    if (parsed.status == pugi::status_out_of_memory) {
        result = PLX_XML_E_NOMEM;
    } else if (!parsed || !element) {
        result = PLX_XML_E_SYNTAX;
    } else if (!WithinDepth(element, PLX_XML_MAX_DEPTH)) {
        result = PLX_XML_E_DEPTH;
    }
    if (result == 0) {
        try {
            PLX_XML_NODE &handle = tree->handed.emplace_back();
            handle.element = element;
            handle.tree = tree;
            *root = &handle;
        } catch (const std::bad_alloc &) {
            result = PLX_XML_E_NOMEM;
        }
    }
    if (result != 0) {
        delete tree;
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
    pugi::xml_node current;
    const char *segment = path;
    while (true) {
        const char *dot = std::strchr(segment, '.');
        const size_t length = dot != nullptr ? static_cast<size_t>(dot - segment) : std::strlen(segment);
        const std::string_view name(segment, length);
        if (!current) {
            current = name == root->element.name() ? root->element : pugi::xml_node();
        } else {
            pugi::xml_node child = current.first_child();
            while (child && (child.type() != pugi::node_element || name != child.name())) {
                child = child.next_sibling();
            }
            current = child;
        }
        if (!current) {
            return PLX_XML_E_NOTFOUND;
        }
        if (dot == nullptr) {
            break;
        }
        segment = dot + 1;
    }
    try {
        PLX_XML_NODE &handle = root->tree->handed.emplace_back();
        handle.element = current;
        *node = &handle;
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
    for (pugi::xml_node child = node->element.first_child(); child; child = child.next_sibling()) {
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
        delete root->tree;
    }
}
