/*
 * Turns raw text, error numbers and tool messages into something fit to show a user, and
 * recognises a request for help. The functions keep no state and do not call each other, so a
 * caller combines them as needed.
 */
#include "tekst.h"

#include <cerrno>

// Works per UTF-16 unit; surrogates lie above both control ranges, so characters stored as a pair
// pass through whole.
QString Zichtbaar(const QString& tekst, bool regelsHouden) {
    QString uit;
    uit.reserve(tekst.size());
    for (const QChar c : tekst) {
        const char16_t u = c.unicode();
        // Must come before the range test below: a line feed is 0x0A and would otherwise be
        // escaped too.
        if (u == u'\n' && regelsHouden) {
            uit += c;
        } else if (u < 0x20 || u == 0x7f) {
            // Padding keeps the width fixed: 0x07 gives "7", then "07", so "\x07". Only the digits
            // are put in upper case, not the "x".
            uit += QStringLiteral("\\x") + QString::number(u, 16).toUpper().rightJustified(2, u'0');
        } else if (u >= 0x80 && u < 0xa0) {
            uit += QStringLiteral("\\u") + QString::number(u, 16).toUpper().rightJustified(4, u'0');
        } else {
            uit += c;
        }
    }
    return uit;
}

QString SysteemReden(int fout) {
    switch (fout) {
    case ENOENT:
        return QStringLiteral("het bestand of de map bestaat niet");
    case EACCES:
    case EPERM:
        return QStringLiteral("geen toestemming");
    case ENOSPC:
        return QStringLiteral("de schijf is vol");
#ifdef EDQUOT
    // Not every platform defines this number, hence the guard.
    case EDQUOT:
        return QStringLiteral("je quotum op de schijf is op");
#endif
    case EROFS:
        return QStringLiteral("de schijf is alleen-lezen");
    case EISDIR:
        return QStringLiteral("het is een map");
    case ENOTDIR:
        return QStringLiteral("een deel van het pad is geen map");
    case ELOOP:
        return QStringLiteral("te veel koppelingen achter elkaar (of een kring van koppelingen)");
    case ENAMETOOLONG:
        return QStringLiteral("de naam is te lang");
    case EIO:
        return QStringLiteral("de schijf gaf een lees- of schrijffout");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("er staan te veel bestanden tegelijk open");
    case ENOMEM:
        return QStringLiteral("er is niet genoeg geheugen");
    case EXDEV:
        return QStringLiteral("het kan niet van de ene schijf naar de andere");
    case EBUSY:
        return QStringLiteral("het is in gebruik");
    case EEXIST:
        return QStringLiteral("het bestaat al");
    case ENOTEMPTY:
        return QStringLiteral("de map is niet leeg");
    case EFBIG:
        return QStringLiteral("het bestand is te groot");
    case ETXTBSY:
        return QStringLiteral("het bestand is in gebruik");
    case EINVAL:
        return QStringLiteral("dat kan hier niet");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("het apparaat is er niet");
    case ESTALE:
        return QStringLiteral("het bestand op de netwerkschijf is er niet meer");
    // No error number was set, so there is no cause to name.
    case 0:
        return QStringLiteral("onbekende fout");
    default:
        return QStringLiteral("systeemfout %1").arg(fout);
    }
}

QString AlsZin(const QString& melding) {
    // Without this an empty message would become a lone full stop.
    if (melding.isEmpty())
        return melding;
    // "kan x niet lezen" becomes "Kan x niet lezen."; a message already ending in a full stop,
    // question mark or exclamation mark gets nothing added.
    QString zin = melding.left(1).toUpper() + melding.mid(1);
    if (!zin.endsWith(QLatin1Char('.')) && !zin.endsWith(QLatin1Char('?')) &&
        !zin.endsWith(QLatin1Char('!')))
        zin += QLatin1Char('.');
    return zin;
}

bool VraagtHulp(const QString& argument) {
    // Whole, case-sensitive matches: "-H" is not a request for help.
    return argument == QStringLiteral("--help") || argument == QStringLiteral("-h") ||
           argument == QStringLiteral("hulp");
}
