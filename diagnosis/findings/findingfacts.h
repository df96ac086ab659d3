#ifndef FINDINGFACTS_H
#define FINDINGFACTS_H

#include <QList>
#include <QString>

// The facts each finding of the catalogue carries (Finding::facts), by
// name, with what each holds: the documentation of the data that
// orvena-check --json and the report bundle give a program to read
// (docs/findings.md is generated from here and the catalogue).
namespace FindingFacts {

struct Fact
{
    QString name;
    QString meaning;   // English, with the JSON type
};

// The facts of code, in the order documented; none for a code without facts.
QList<Fact> of(const QString &code);

// True when code may carry a fact called name.
bool documents(const QString &code, const QString &name);

// docs/findings.md: every finding code of the catalogue with its
// severity, its text and its facts, as Markdown.
QString markdown();

} // namespace FindingFacts

#endif
