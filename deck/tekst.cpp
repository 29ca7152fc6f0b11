#include "tekst.h"

QString Zichtbaar(const QString& tekst, bool regelsHouden) {
    QString uit;
    uit.reserve(tekst.size());
    for (const QChar c : tekst) {
        const char16_t u = c.unicode();
        if (u == u'\n' && regelsHouden) {
            uit += c;
        } else if (u < 0x20 || u == 0x7f) {
            uit += QStringLiteral("\\x") + QString::number(u, 16).toUpper().rightJustified(2, u'0');
        } else if (u >= 0x80 && u < 0xa0) {
            uit += QStringLiteral("\\u") + QString::number(u, 16).toUpper().rightJustified(4, u'0');
        } else {
            uit += c;
        }
    }
    return uit;
}

QString AlsZin(const QString& melding) {
    if (melding.isEmpty())
        return melding;
    QString zin = melding.left(1).toUpper() + melding.mid(1);
    if (!zin.endsWith(QLatin1Char('.')) && !zin.endsWith(QLatin1Char('?')) &&
        !zin.endsWith(QLatin1Char('!')))
        zin += QLatin1Char('.');
    return zin;
}
