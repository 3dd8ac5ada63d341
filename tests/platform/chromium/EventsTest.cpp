#include "ChromiumFixture.h"
