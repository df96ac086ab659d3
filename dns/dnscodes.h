#ifndef DNSCODES_H
#define DNSCODES_H

#include <QtGlobal>

// Numbers of the DNS wire format that more than one part of the system names.
namespace DnsCode {

// Record types (RFC 1035 3.2.2; AAAA RFC 3596, SRV RFC 2782, SPF RFC 4408,
// DS, RRSIG, NSEC and DNSKEY RFC 4034, NSEC3 and NSEC3PARAM RFC 5155, OPT
// RFC 6891, CAA RFC 8659).
constexpr quint32 typeA = 1;
constexpr quint32 typeNs = 2;
constexpr quint32 typeCname = 5;
constexpr quint32 typeSoa = 6;
constexpr quint32 typePtr = 12;
constexpr quint32 typeMx = 15;
constexpr quint32 typeTxt = 16;
constexpr quint32 typeAaaa = 28;
constexpr quint32 typeSrv = 33;
// The EDNS(0) pseudo-record of the additional section (RFC 6891 6.1.1).
constexpr quint32 typeOpt = 41;
constexpr quint32 typeDs = 43;
constexpr quint32 typeRrsig = 46;
constexpr quint32 typeNsec = 47;
constexpr quint32 typeDnskey = 48;
constexpr quint32 typeNsec3 = 50;
constexpr quint32 typeNsec3param = 51;
constexpr quint32 typeSpf = 99;
constexpr quint32 typeCaa = 257;  // RFC 8659

// The Internet class, the only one the system asks for.
constexpr quint32 classIn = 1;

// Response codes (RFC 1035 4.1.1): the two that are answers.
constexpr quint16 rcodeNoError = 0;
constexpr quint16 rcodeNameError = 3;
// The codes a server that does not know EDNS answers an EDNS query with
// (RFC 6891 7: FORMERR, NOTIMP; BADVERS, extended code 16, for a version
// it does not speak).
constexpr quint16 rcodeFormatError = 1;
constexpr quint16 rcodeNotImplemented = 4;
constexpr quint16 rcodeRefused = 5;
constexpr quint16 rcodeBadVersion = 16;

// The mnemonic of a response code for log lines (RFC 1035 4.1.1, RFC 2136 2.2).
inline const char *rcodeName(quint16 rcode)
{
    static const char *const names[] = {"NOERROR", "FORMERR", "SERVFAIL", "NXDOMAIN",
                                        "NOTIMP", "REFUSED", "YXDOMAIN", "YXRRSET",
                                        "NXRRSET", "NOTAUTH", "NOTZONE"};
    if (rcode == rcodeBadVersion)
        return "BADVERS";  // RFC 6891 9
    return rcode < sizeof(names) / sizeof(names[0]) ? names[rcode] : "RCODE?";
}

} // namespace DnsCode

#endif
