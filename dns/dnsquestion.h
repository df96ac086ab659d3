#ifndef DNSQUESTION_H
#define DNSQUESTION_H

#include <QString>

// One question: the argument of a resolution and an entry of a response's
// question section.
struct DnsQuestion
{
    QString name;          // dotted text, no trailing dot; the root is ""
    quint32 type = 0;      // record type code (16-bit value)
    quint32 dnsClass = 0;  // class code (16-bit value), 1 = IN
    // Sent with an EDNS OPT record whose DO bit asks for the signatures
    // (RFC 3225 3); a question without it gets none (RFC 4035 3.2.1).
    bool dnssecOk = false;
};

#endif
