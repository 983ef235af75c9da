// Generates a large site deterministically from a seed and says how long it took.
//
//   bench_gensite [--properties 20000] [--years 5] [--seed 1] [--company bench20000] [--idle 0]
// --idle adds as many properties that are registered but never charged.
// The site stays on the server as "varnek!<company>!s1" (made again on every run).
#include "sitegen.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    SiteGen::Options o;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString a = args.at(i);
        const QString v = args.at(i + 1);
        if (a == QLatin1String("--properties")) o.properties = v.toInt();
        else if (a == QLatin1String("--years")) o.years = v.toInt();
        else if (a == QLatin1String("--seed")) o.seed = v.toUInt();
        else if (a == QLatin1String("--company")) o.company = v;
        else if (a == QLatin1String("--idle")) o.idle = v.toInt();
        else { out << "unknown option " << a << "\n"; return 2; }
    }
    if (o.properties < 1 || o.properties > 200000 || o.years < 1 || o.years > 20 || o.idle < 0 || o.idle > 200000) {
        out << "properties must be 1..200000, years 1..20 and idle 0..200000\n";
        return 2;
    }
    const SiteGen::Result r = SiteGen::generate(o);
    if (!r.ok) {
        out << "generation failed: " << r.error << "\n";
        return 1;
    }
    out << "site " << r.siteDb << ": " << o.properties << " properties, " << r.rows << " rows in "
        << r.milliseconds << " ms\n";
    return 0;
}
