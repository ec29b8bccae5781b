#pragma once
// Papers as the printer setup dialog lists them: the common papers a PDF file is made on, and how
// a paper is recognised among a queue's.

#include <QPageSize>
#include <QString>

#include <vector>

// True when the two papers are the same sheet, held the same way (SamePaper: what separates the
// rounded point sizes of a PPD from the exact millimetres of a PWG name, and no more).
bool SamePaperSize(const QPageSize& first, const QPageSize& second);

struct CommonPaper {
  QString Label;
  QPageSize Size;
};

// ISO A and B, the US papers and the photo papers (4x6 in, 5x7 in, 10x15 cm, 13x18 cm).
const std::vector<CommonPaper>& CommonPapers();
