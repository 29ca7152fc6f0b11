#pragma once

// What the WMF and EMF record decoders share: one record's bytes, the player, and playing a
// player call with what was decoded.

#include "metafile_data.h"
#include "player.h"

#include <functional>

class TRecordBase {
public:
    TRecordBase(const TMetafileData& data, const TMetafileRecord& record, TMetafilePlayer* player)
        : m_data(data), m_record(record), m_player(player),
          m_r(QByteArrayView(data.bytes).sliced(record.offset, record.size)) {}

protected:
    // Calls `Action` on the player with values read from the record, unless the record turned
    // out bad or there is no player (the check at load).
    template <auto Action, typename... Args> void Play(const Args&... args) {
        if (m_player && m_r.Ok())
            (m_player->*Action)(args...);
    }
    void Draw(const std::function<void(TMetafilePlayer&)>& action) {
        if (m_player && m_r.Ok())
            action(*m_player);
    }

    const TMetafileData& m_data;
    const TMetafileRecord& m_record;
    TMetafilePlayer* m_player;
    TRecordReader m_r;
};
