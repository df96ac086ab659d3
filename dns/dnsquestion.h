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
    // Asks for DNSSEC records with the answer (RFC 3225: the DO bit of the
    // query's OPT record): set it where RRSIG, NSEC and their kin are
    // wanted. The walk and the exchange carry it unchanged; names the walk
    // asks on its own (a name server's address) go without it.
    bool dnssecOk = false;
};

#endif
