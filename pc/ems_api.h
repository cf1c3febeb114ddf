#pragma once
// What a program calls to reach the expanded memory manager: each wrapper
// loads the registers and raises INT 67h through the vector table. Results
// are EMS status codes (0 = success).
#include <cstdint>

namespace pc {
class Machine;
}

namespace pc::ems {

// Whether a driver answers: the device name "EMMXXXX0" at offset 0Ah of
// the segment the INT 67h vector points into.
bool driver_present(Machine& m);

uint8_t page_frame(Machine& m, uint16_t& segment);
uint8_t page_counts(Machine& m, uint16_t& free_pages, uint16_t& total_pages);
uint8_t allocate(Machine& m, uint16_t pages, uint16_t& handle);
uint8_t map(Machine& m, uint8_t physical, uint16_t logical, uint16_t handle);
uint8_t release(Machine& m, uint16_t handle);
uint8_t save_map(Machine& m, uint16_t handle);
uint8_t restore_map(Machine& m, uint16_t handle);

}  // namespace pc::ems
