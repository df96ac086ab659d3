#ifndef RPSL_H
#define RPSL_H

#include <QList>
#include <QString>

class QHostAddress;

// A WHOIS answer read as the RPSL objects it holds (RFC 2622 section 2, as
// the RIPE database writes them): objects are separated by blank lines;
// each line of an object is "attribute: value" from the start of the line,
// or a continuation of the attribute before it (a line that begins with a
// blank, a tab or "+"); lines that begin with "%" or "#" are comments. A
// line of any other shape belongs to nothing. What an answer says about an
// address is what one object's attribute says, never a text found anywhere
// in it.
namespace Rpsl {

struct Attribute
{
    QString name;    // in small letters
    QString value;   // continuation lines joined by one blank; trimmed; without a "#" comment
};

struct Object
{
    QList<Attribute> attributes;   // in their order; the first names the class

    // The class: the first attribute's name ("inetnum", "person", ...).
    QString className() const;
    // The first value of the attribute name (small letters); empty if none.
    QString value(const QString &name) const;
};

// Every object of text, in order. Linear in the length of text.
QList<Object> parse(const QString &text);

// Of the inetnum (IPv4: "first - last" or a prefix) and inet6num (a prefix)
// objects that cover address, the most specific (the smallest range; the
// first of equals); nullptr when none does.
const Object *coveringRange(const QList<Object> &objects, const QHostAddress &address);

} // namespace Rpsl

#endif
