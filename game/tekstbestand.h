#pragma once

#include <QByteArray>
#include <QString>

// A text file read line by line with the rules deck files have always been read by: a line
// ends at LF; carriage returns never reach the text (before LF they belong to the line end,
// elsewhere they are dropped); a Ctrl-Z ends its line's text and the rest of that line is
// skipped; every other byte is kept as it is; past the end every line reads empty.
class TTekstBestand {
public:
    // What may be read before the lines asked for are done: far beyond any deck's 24 lines,
    // and small enough to hold and to show at once. A longer read fails with EFBIG.
    static constexpr qsizetype MaxGelezen = 1024 * 1024;

    TTekstBestand() = default;
    ~TTekstBestand();
    TTekstBestand(const TTekstBestand&) = delete;
    TTekstBestand& operator=(const TTekstBestand&) = delete;

    // Opens a file for reading, its name as the file system's bytes, a relative one from the
    // base folder while one lives (files/picture.h). Throws EInOutError, with
    // ENODEV for a device: a list that never ends is no card list.
    void Open(const QByteArray& naam);
    // Reads from bytes in memory instead of a file.
    void OpenInhoud(const QByteArray& inhoud);
    // The next line's text. Throws EInOutError on a read error.
    QByteArray LeesRegel();

private:
    int VolgendeByte();

    int m_fd = -1;
    QByteArray m_buffer;
    qsizetype m_positie = 0;
    qsizetype m_gelezen = 0; // bytes taken from the buffer since opening
    bool m_einde = false;
};

// The message for a system error number, as the game has always worded them.
QString InOutFoutTekst(int fout);
