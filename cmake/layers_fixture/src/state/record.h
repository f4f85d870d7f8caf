// The record, which wrongly includes the window above it.
#include "window/chart.h"
