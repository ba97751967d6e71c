#pragma once
// The compact count text of the social screens: from 1,000,000 the value in
// millions with one decimal and "M", from 1000 in thousands with one decimal
// and "K", below 1000 the plain digits (999,999 gives "1000.0K").

#include <QString>

QString compactCount(qint64 n);
