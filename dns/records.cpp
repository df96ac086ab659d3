#include "records.h"

namespace record {

QString A::valueText() const { return address; }
QString A::typeName() const { return QStringLiteral("A"); }

QString NS::valueText() const { return nsdname; }
QString NS::typeName() const { return QStringLiteral("NS"); }

QString CNAME::valueText() const { return cname; }
QString CNAME::typeName() const { return QStringLiteral("CNAME"); }

QString SOA::valueText() const
{
    return QStringLiteral("%1 %2 ( %3 %4 %5 %6 %7 )")
        .arg(mname)
        .arg(rname)
        .arg(serial)
        .arg(refresh)
        .arg(retry)
        .arg(expire)
        .arg(minimum);
}
QString SOA::typeName() const { return QStringLiteral("SOA"); }

QString PTR::valueText() const { return ptrdname; }
QString PTR::typeName() const { return QStringLiteral("PTR"); }

QString MX::valueText() const { return QStringLiteral("%1 %2").arg(preference).arg(exchange); }
QString MX::typeName() const { return QStringLiteral("MX"); }

QString TXT::valueText() const { return text; }
QString TXT::typeName() const { return QStringLiteral("TXT"); }

QString AAAA::valueText() const { return address; }
QString AAAA::typeName() const { return QStringLiteral("AAAA"); }

QString SRV::valueText() const
{
    return QStringLiteral("%1 %2 %3 %4").arg(priority).arg(weight).arg(port).arg(target);
}
QString SRV::typeName() const { return QStringLiteral("SRV"); }

QString SPF::typeName() const { return QStringLiteral("SPF"); }

} // namespace record
