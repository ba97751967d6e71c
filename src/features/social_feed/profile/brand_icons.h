#pragma once
// Small glyphs of our own for the three social networks a profile links to:
// a camera outline (Instagram), a bird-like swoosh (Twitter) and "in" in a
// rounded square (LinkedIn), drawn in one colour.

#include <QColor>
#include <QIcon>
#include <QString>

// `network`: "instagram", "twitter" or "linkedin".
QIcon brandIcon(const QString& network, const QColor& colour, int size = 20);
// The colour a network's handle is shown in.
QColor brandColour(const QString& network);
