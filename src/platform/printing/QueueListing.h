#pragma once
// What a queue offers, read through CUPS (and for a PPD queue, its PPD), for each option of the
// queue options table.

#include "printing/SystemPrinter.h"

struct CupsDest;
class QueuePpd;

// Every option of the table in its order, those the queue does not offer with no choices; ppd may
// be nullptr (a queue described by IPP alone).
PrinterOptions ListQueueOptions(const CupsDest& queue, const QueuePpd* ppd);
