#pragma once

#include "graphic.h"

// A Windows metafile (.wmf, placeable or plain) or enhanced metafile (.emf). The whole file is
// tested at load; a file it rejects fails with "Metafile is not valid".
class TMetafile : public TGraphic {
public:
    TMetafile();
    ~TMetafile() override;
    std::unique_ptr<TGraphic> Clone() const override;
    void LoadFromBytes(const QByteArray& data) override;
    int Width() const override;
    int Height() const override;
    void Draw(QPainter& painter, QPoint at, QSize visible) override;

private:
    struct Data;
    std::shared_ptr<const Data> m_data; // parsed records, shared by copies: they never change
};
