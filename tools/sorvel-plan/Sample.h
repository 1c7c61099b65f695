// The bundled sample: a small bicycle structure file, with the scenario it runs.
#pragma once

namespace plan {

const char* SampleText();

}  // namespace plan
