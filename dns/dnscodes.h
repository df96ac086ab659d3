#ifndef DNSCODES_H
#define DNSCODES_H

#include <QtGlobal>

// Numbers of the DNS wire format that more than one part of the system names.
namespace DnsCode {

// Record types (RFC 1035 3.2.2; AAAA RFC 3596, SRV RFC 2782, SPF RFC 4408,
// DS and DNSKEY RFC 4034, CAA RFC 8659).
constexpr quint32 typeA = 1;
constexpr quint32 typeNs = 2;
constexpr quint32 typeCname = 5;
constexpr quint32 typeSoa = 6;
constexpr quint32 typePtr = 12;
constexpr quint32 typeMx = 15;
constexpr quint32 typeTxt = 16;
constexpr quint32 typeAaaa = 28;
constexpr quint32 typeSrv = 33;
constexpr quint32 typeDs = 43;
constexpr quint32 typeDnskey = 48;
constexpr quint32 typeSpf = 99;
constexpr quint32 typeCaa = 257;  // RFC 8659

// The Internet class, the only one the system asks for.
constexpr quint32 classIn = 1;

// Response codes (RFC 1035 4.1.1): the two that are answers.
constexpr quint16 rcodeNoError = 0;
constexpr quint16 rcodeNameError = 3;

// The mnemonic of a response code for log lines (RFC 1035 4.1.1, RFC 2136 2.2).
inline const char *rcodeName(quint16 rcode)
{
    static const char *const names[] = {"NOERROR", "FORMERR", "SERVFAIL", "NXDOMAIN",
                                        "NOTIMP", "REFUSED", "YXDOMAIN", "YXRRSET",
                                        "NXRRSET", "NOTAUTH", "NOTZONE"};
    return rcode < sizeof(names) / sizeof(names[0]) ? names[rcode] : "RCODE?";
}

} // namespace DnsCode

#endif
