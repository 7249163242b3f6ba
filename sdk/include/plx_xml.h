/*
 * plx_xml.h - the XML reader: parse a text into a tree, find an element by a
 * dotted path, read an element's text, free the tree.
 *
 * The reader skips a document type declaration without reading it, so no
 * entity is ever defined or expanded (a reference to one stays as written;
 * only the five predefined ones and character references are read), and it
 * refuses a document nested deeper than PLX_XML_MAX_DEPTH elements, so a
 * hostile text cannot exhaust the stack or memory of its reader.
 *
 * Threads: a tree belongs to the thread that parsed it; different trees may
 * be used on different threads at once.
 */
#ifndef PLX_XML_H
#define PLX_XML_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An element of a parsed tree; the root owns the whole tree. */
typedef struct PLX_XML_NODE PLX_XML_NODE;

/* Results besides 0. */
#define PLX_XML_E_PARAM 1u    /* a null argument */
#define PLX_XML_E_SYNTAX 2u   /* not well-formed XML, or no root element */
#define PLX_XML_E_DEPTH 3u    /* more than PLX_XML_MAX_DEPTH nested elements */
#define PLX_XML_E_NOMEM 4u    /* out of memory */
#define PLX_XML_E_NOTFOUND 5u /* no element on the path, or no text */

#define PLX_XML_MAX_DEPTH 64u

/* Parses the zero-terminated `text`; on 0, *root is the document's root
 * element, to be freed with PLX_XML_FreeNode. */
uint32_t PLX_XML_Parse(const char *text, PLX_XML_NODE **root);

/* The element named by `path`: its first segment names the root itself,
 * each further one the first child element of that name ("ConfParam.ConfInfo.confid").
 * 0 and *node, or PLX_XML_E_NOTFOUND. *node points into the tree. */
uint32_t PLX_XML_GetNodeByUrl(const PLX_XML_NODE *root, const char *path, PLX_XML_NODE **node);

/* The text of the element's first text or CDATA child: 0 and *text (into
 * the tree, valid while it lives), or PLX_XML_E_NOTFOUND and *text null.
 * `word`, `reserved1` and `reserved2` are not used (may be null / 0). */
uint32_t PLX_XML_GetNodeValue(const PLX_XML_NODE *node, char **word, uint32_t reserved1, uint32_t reserved2,
                              const char **text);

/* Frees a tree that PLX_XML_Parse returned; null is allowed. */
void PLX_XML_FreeNode(PLX_XML_NODE *root);

#ifdef __cplusplus
}
#endif

#endif /* PLX_XML_H */
