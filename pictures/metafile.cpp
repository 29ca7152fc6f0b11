/*
 * Stands for a metafile that cannot be read: LoadFromBytes throws EInvalidGraphic whatever the
 * bytes, both sizes stay 0 and Draw leaves the painter untouched.
 */
#include "metafile.h"
#include "exception.h"
struct TMetafile::Data {};
TMetafile::TMetafile() = default;
TMetafile::~TMetafile() = default;
std::unique_ptr<TGraphic> TMetafile::Clone() const { return std::make_unique<TMetafile>(*this); }
void TMetafile::LoadFromBytes(const QByteArray&) { throw EInvalidGraphic(QStringLiteral("Metafile is not valid")); }
int TMetafile::Width() const { return 0; }
int TMetafile::Height() const { return 0; }
void TMetafile::Draw(QPainter&, QPoint, QSize) {}
