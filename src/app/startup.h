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

// The group of keys of a connection meter.
enum ConnectionGroup { RasGroup, NdisGroup };

// What the two connection meters' CopySettings do: the group's settings into the fields
// of the two-bar meter, with the group's timer id.
void CopyConnectionSettings(DualGraphMeter* meter, ConnectionGroup group);

#endif  // VANTLOW_APP_STARTUP_H
