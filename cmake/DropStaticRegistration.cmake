# cmake -DKIND=rcc|loader -DNAME=<bundle> -DINPUT=<generated source> -DOUTPUT=<file> -P this
# Writes INPUT to OUTPUT without the code that registers bundle NAME while the program loads:
# rcc's static initializer object ("rcc"), or the Quick compiler loader's constructor function
# ("loader"). What is left registers the bundle only when its Q_INIT_RESOURCE is called. Fails
# when the text is not found, so that a Qt whose generators write it otherwise stops the build
# rather than registering the bundle behind the caller's back.
file(READ ${INPUT} source)
if(KIND STREQUAL "rcc")
  set(registration "namespace {
   struct initializer {
       initializer() { QT_RCC_MANGLE_NAMESPACE(qInitResources_${NAME})(); }
       ~initializer() { QT_RCC_MANGLE_NAMESPACE(qCleanupResources_${NAME})(); }
   } dummy;
}
")
elseif(KIND STREQUAL "loader")
  set(registration "Q_CONSTRUCTOR_FUNCTION(QT_MANGLE_NAMESPACE(qInitResources_${NAME}))\n")
else()
  message(FATAL_ERROR "KIND must be rcc or loader, not '${KIND}'")
endif()
string(FIND "${source}" "${registration}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${INPUT}: no static registration of ${NAME} found")
endif()
string(REPLACE "${registration}" "" source "${source}")
file(WRITE ${OUTPUT} "${source}")
