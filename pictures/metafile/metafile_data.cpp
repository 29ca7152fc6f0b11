/*
 * Runs a format's decoder over the parsed records: without a player to test a file, with one to
 * draw it.
 */
#include "metafile_data.h"

#include "pictures/errors.h"
#include "pictures/graphic.h"
#include "player.h"

#include <algorithm>
#include <cmath>

int ShownSide(double pixels) {
    return static_cast<int>(std::clamp(std::round(pixels), 0.0, double(MaxPictureSide)));
}

void CheckRecords(const TMetafileData& data, TRecordDecoder decode) {
    for (const TMetafileRecord& record : data.records)
        if (decode(data, record, nullptr) == TRecordStatus::Refused)
            InvalidMetafile();
}

void PlayRecords(const TMetafileData& data, TMetafilePlayer& player, TRecordDecoder decode) {
    for (const TMetafileRecord& record : data.records) {
        // Tested between records, so one that overspends the budget still finishes; a skipped
        // record doesn't stop the loop.
        if (player.Exhausted())
            break;
        player.Charge(1);
        decode(data, record, &player);
    }
}

void InvalidMetafile() {
    throw EInvalidGraphic(QStringLiteral("Metafile is not valid"));
}
