#pragma once

// Port discovery and the search order need no widgets, so they live in the link layer, where the
// command-line program reaches them too.
#include "link/port_discovery.h"
