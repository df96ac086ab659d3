#ifndef ADVICE_H
#define ADVICE_H

#include "finding.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The catalogue of every Russian text a user reads: the advice of each
// finding (by its code, with its severity), the messages of the window, of
// the DNS records dialog and of the runs that end early, and the failures
// the DNS and WHOIS clients report by code (their error signals carry the
// code and its arguments, never a text). Nothing else writes a Russian
// text; tests reach the texts through here, by code.
namespace Advice {

// The text for code with %1, %2, ... filled from args in order (plain
// substitution, each value with its control and invisible characters
// escaped: SafeText::forDisplay); a code the catalogue lacks gives an empty
// string.
QString text(const QString &code, const QStringList &args = {});

// True when the catalogue has code.
bool has(const QString &code);

// True when code names a finding (a row of a report), not a message.
bool isFinding(const QString &code);

// The severity the catalogue gives the finding code (Error for a message).
Finding::Severity severity(const QString &code);

// A finding of the code's severity, its advice filled from args.
Finding finding(const QString &code, const QVariantMap &facts = {}, const QStringList &args = {});

// Every code, findings and messages, in catalogue order.
QStringList codes();

// A step's text may name how long its wait has lasted so far by "%0" (the
// catalogue leaves it unfilled: only the front end counts the seconds);
// this puts them in. A text without it comes back as it is.
QString withSeconds(const QString &stepText, qint64 seconds);

// One line for each term of the field that text uses (NS, A, AAAA, CNAME,
// DNSSEC, DS, регистратор, кеш), "term — what it is", in a fixed order:
// what a row's tool tip explains.
QStringList termsIn(const QString &text);

} // namespace Advice

#endif
