// The processor time the calling thread has used, for tests that show a waiter sleeping.
#pragma once

namespace kavro_test {

// User and kernel time of the calling thread so far, in seconds.
double ThreadCpuSeconds();

}  // namespace kavro_test
