#ifndef TYPICALREPLIES_H
#define TYPICALREPLIES_H

// Replies as name servers send them (with name compression), shared by the
// decoder's tests and its benchmark.

#include <QByteArray>

namespace typicalreplies {

// Root referral for orvena-test.ru NS: three ru. NS records in the authority
// section, A and AAAA glue in the additional section.
inline QByteArray rootReferral()
{
    return QByteArray::fromHex(
        "1a2b800000010000000300040b6f7276656e612d746573740272750000020001"
        "c018000200010002a3000010016103646e73047269706e036e657400c0180002"
        "00010002a30000040162c02ec018000200010002a30000040164c02ec02c0001"
        "00010002a3000004c1e88006c02c001c00010002a30000102001067800170000"
        "0193023201280006c048000100010002a3000004c255fc3ec058000100010002"
        "a3000004c2be7c11");
}

// Authoritative NS answer for orvena-test.ru with A glue for both servers.
inline QByteArray nsAnswer()
{
    return QByteArray::fromHex(
        "2b3c840000010002000000020b6f7276656e612d746573740272750000020001"
        "c00c0002000100000e10000d036e7331066f7276656e61c018c00c0002000100"
        "000e100006036e7332c030c02c0001000100000e1000047f000a01c045000100"
        "0100000e1000047f000a02");
}

// Recursive answer for www.orvena-test.ru A: a CNAME to orvena-test.ru, then its A.
inline QByteArray cnameA()
{
    return QByteArray::fromHex(
        "3c4d85800001000200000000037777770b6f7276656e612d7465737402727500"
        "00010001c00c000500010000012c0002c010c010000100010000012c00047f00"
        "500a");
}

// TXT answer for orvena-test.ru: two records, the first of two character-strings.
inline QByteArray txtAnswer()
{
    return QByteArray::fromHex(
        "4d5e858000010002000000000b6f7276656e612d746573740272750000100001"
        "c00c0010000100000258003619763d73706631206970343a3132372e302e3830"
        "2e302f3234201b696e636c7564653a5f7370662e6f7276656e612e7275207e61"
        "6c6cc00c0010000100000258003e3d676f6f676c652d736974652d7665726966"
        "69636174696f6e3d6162636465666768696a6b6c6d6e6f707172737475767778"
        "797a30313233343536373839");
}

// NXDOMAIN for nosuch.orvena-test.ru with the zone's SOA in the authority section.
inline QByteArray soaNegative()
{
    return QByteArray::fromHex(
        "5e6f85830001000000010000066e6f737563680b6f7276656e612d7465737402"
        "72750000010001c0130006000100000e10002e036e7331066f7276656e61c01f"
        "0a686f73746d6173746572c03778a3f17500002a3000000e1000093a8000000e"
        "10");
}

} // namespace typicalreplies

#endif
