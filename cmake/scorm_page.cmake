# The launch page of a learning platform's package from the program's page
# (PAGE, written to OUT): the package's lesson (kverti-scorm-package.js,
# which kvtool scorm writes) and the module that reports to the platform
# (kverti-scorm.js), with the page's key names (kverti-keys.js) that it types
# the teacher's menu with, come in just before the program's own script.
file(READ ${PAGE} page)
set(program "<script src=\"kverti.js\"")
string(FIND "${page}" "${program}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PAGE} loads no kverti.js: the launch page cannot be made from it")
endif()
string(REPLACE "${program}"
       "<script src=\"kverti-keys.js\"></script>\n<script src=\"kverti-scorm-package.js\"></script>\n<script src=\"kverti-scorm.js\"></script>\n${program}"
       page "${page}")
file(WRITE ${OUT} "${page}")
