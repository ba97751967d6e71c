#pragma once
// Allow-list cleaning of HTML written by one user and shown to others.
//
// Kept: p, br, h1-h6, pre, blockquote, div, span, ol, ul, li, a, strong, em,
// u, s, sub, sup, code, and tables (table, thead, tbody, tfoot, tr, th, td).
// Everything else is removed: scripts, styles, frames, objects, forms,
// images and media with their content; other unknown tags (html, body, b, i,
// font, section, ...) are unwrapped and their text kept. Attributes kept:
//  - a: href, only for http, https and mailto addresses (links never
//    navigate on their own in the renderer anyway);
//  - li: data-checked ("true" / "false"), repeated as class="checked" or
//    "unchecked", the classes Qt draws check boxes for;
//  - p, h1-h6, blockquote: class, only ql-indent-N;
//  - table, th, td: style, only the table properties border-collapse, width,
//    margin*, border*, padding*, text-align, vertical-align, font-weight and
//    background-color, with plain values (no url(), no expressions);
//  - th, td: colspan, rowspan (numbers).
// A table's style width is repeated as its width attribute (what Qt reads).
// Comments, doctypes and processing instructions are dropped; text is
// re-escaped so nothing in it can open a tag. Nesting is capped: elements
// more than 32 deep and tables more than 3 deep are unwrapped (their text
// kept; the cells of a flattened table are separated by spaces and its rows
// by line breaks), so that no small document can take long to lay out.

#include <QString>

namespace richtext {

QString sanitizeHtml(const QString& html);

} // namespace richtext
