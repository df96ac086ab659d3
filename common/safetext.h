#ifndef SAFETEXT_H
#define SAFETEXT_H

#include <QString>

// Text from outside (a server's header, a WHOIS answer, a DNS name, what a
// customer typed) made safe to show in a terminal, a log file or a report
// row: a character that moves the cursor, rings, rewrites the terminal's
// state, reorders the text around it or cannot be seen at all is written as
// "\u{XXXX}", so what is shown is what was sent. Every other character,
// backslashes included, stays as it is.
namespace SafeText {

// True for what forDisplay() escapes: C0 controls, DEL, C1 controls, the
// bidirectional marks, embeddings, overrides and isolates, zero-width and
// other invisible format characters (the byte order mark and the soft
// hyphen among them), line and paragraph separators, non-ASCII spaces, and
// lone surrogates.
bool isHidden(char32_t c);

// text with every hidden character, line feeds and tabs included, escaped:
// for one value (a Location, a name, an error line).
QString forDisplay(const QString &text);

// The same for a log entry, which may be several lines: line feeds and tabs
// stay, everything else hidden is escaped.
QString forDisplayLines(const QString &text);

// How a refusal names one character: "U+200B ZERO WIDTH SPACE" for a hidden
// one whose name the table holds, "U+XXXX" for another hidden one, and the
// character itself for a visible one.
QString characterName(char32_t c);

// At most maxCharacters characters (code points) of text, with "…" after a
// cut, then escaped as forDisplay() does.
QString shortened(const QString &text, int maxCharacters);

} // namespace SafeText

#endif
