// The chart, drawn from the record.
#include "state/record.h"
