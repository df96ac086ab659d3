#ifndef DNSCODES_H
#define DNSCODES_H

#include <QtGlobal>

// Numbers of the DNS wire format that more than one part of the system names.
namespace DnsCode {

// Record types (RFC 1035 3.2.2; AAAA RFC 3596, SRV RFC 2782, SPF RFC 4408).
constexpr quint32 typeA = 1;
constexpr quint32 typeNs = 2;
constexpr quint32 typeCname = 5;
constexpr quint32 typeSoa = 6;

// The Internet class, the only one the system asks for.
constexpr quint32 classIn = 1;

// Response codes (RFC 1035 4.1.1): the two that are answers.
constexpr quint16 rcodeNoError = 0;
constexpr quint16 rcodeNameError = 3;

} // namespace DnsCode

#endif
