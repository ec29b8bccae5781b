#pragma once
// A PPD queue's constraints (its UIConstraints: "no borderless on plain paper"). CUPS does not turn
// them into IPP's job-constraints-supported, so cupsCopyDestConflicts never sees them; they are
// read from the queue's PPD instead.

#include <string>

struct PageSetup;

// The setup's choices that the queue's PPD forbids together, as
// media "na_index-4x6_4x6in_borderless" and media-type "stationery" cannot be chosen together on Q
// Empty when there is no such pair, or the queue has no PPD. Only choices the setup makes count: a
// choice in conflict with a default of the queue is left to the queue.
std::string PpdConflicts(const std::string& queue, const PageSetup& setup);
