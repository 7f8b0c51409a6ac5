// Found before Qt's own header by the logic libraries only (see velmora_add_library): every Qt
// Widgets header includes this one first, so a widget header in logic code stops the build here.
#error "Logic libraries do not include Qt Widgets: move this code into the area's views library"
