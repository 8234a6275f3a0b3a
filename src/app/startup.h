// app: how startup fills each meter kind from the settings before validating it.
#ifndef VANTLOW_APP_STARTUP_H
#define VANTLOW_APP_STARTUP_H

#include "meters/cpu_meter.h"
#include "meters/ndis_meter.h"
#include "meters/ras_meter.h"

// Each copies the meter's group of settings into its fields, with the kind's timer id.
void CopySettings(CpuMeter* meter);
void CopySettings(RasMeter* meter);
void CopySettings(NdisMeter* meter);

#endif  // VANTLOW_APP_STARTUP_H
