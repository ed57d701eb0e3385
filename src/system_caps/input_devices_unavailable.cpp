// Until the audio layer's device list lands, the snapshot sees no input devices.
#include "system_caps/input_devices.hpp"

namespace system_caps {
InputDeviceSummary input_device_summary() { return {}; }
}  // namespace system_caps
