#pragma once

#include <QString>

// Text that came from a deck or a command line, made safe to print: a control character
// (C0, DEL, C1) could clear a terminal or hide what follows, so each is shown as an escape
// ("\x1B", "\u009B"). Tab, carriage return and line feed too, except the line feeds in
// `tekst` when `regelsHouden` is set.
QString Zichtbaar(const QString& tekst, bool regelsHouden = false);

// Why a system call failed, by its error number, in Dutch: the system's own words are in the
// language of its locale, if it has them at all.
QString SysteemReden(int fout);

// A tool's message ("kan ... niet lezen") as a sentence for the window: capital, full stop.
QString AlsZin(const QString& melding);

// Whether a command-line argument asks a deck tool for its usage: --help, -h or hulp.
bool VraagtHulp(const QString& argument);
