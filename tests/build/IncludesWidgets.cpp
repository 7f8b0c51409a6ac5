// Compiled only by the build-rules test: a logic library that includes a widget header must not build.
#include <QtWidgets/QLabel>
