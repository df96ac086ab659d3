#ifndef DOMAININPUT_H
#define DOMAININPUT_H

#include <QString>

// What a customer typed, reduced to the domain to check: the whole text
// (trimmed) is the address of a site, read as a browser reads it, from which
// an optional scheme, user info, port, path, query and fragment are dropped;
// what remains must be a domain name as a whole, or it is refused with the
// reason. A host that a browser would take for an IPv4 address (in any of
// its forms, fullwidth digits included) is refused as an address.
struct DomainInput
{
    // The host in ASCII (IDNA) form; empty when refused.
    QString host;
    // The advice catalogue's code of the reason for a refusal ("input-empty",
    // "input-ip-address", ...); empty when accepted.
    QString problem;
    // The value the reason's text names (the bad character, or for an
    // invisible or control one its code and name, "U+200B ZERO WIDTH
    // SPACE"); may be empty.
    QString problemArgument;

    bool isValid() const { return !host.isEmpty(); }

    // The Russian text of the refusal as the window's box shows it: the
    // general line, then the reason on a second line where there is one.
    QString message() const;
    // The same as one sentence, as the window says it under the field:
    // "Неверный адрес сайта: имя домена не может содержать «_»."
    QString inlineMessage() const;

    static DomainInput parse(const QString &text);

    // A refused text as a message may quote it, every invisible or control
    // character escaped (SafeText::forDisplay), never the raw text. A text
    // no longer than the longest domain name is quoted whole, so that the
    // customer sees which part is wrong; a longer one is no name at all and
    // is cut to its first maxShownCharacters characters and "…".
    static constexpr int maxShownCharacters = 64;
    static QString shown(const QString &typed);
};

#endif
