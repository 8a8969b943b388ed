# Assembles the page: page/index.html with its style, the module that
# emscripten made (its WebAssembly inlined), the module's calls, the worker
# and the page's scripts written into it, as one file that needs nothing
# beside it.
#   cmake -DPAGE=web/page -DENGINE=plate_page_engine.js -DVERSION=1.0.0
#         -DOUTPUT=build/web/index.html -P assemble_page.cmake
cmake_minimum_required(VERSION 3.16)
foreach(variable PAGE ENGINE VERSION OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "assemble_page.cmake needs -D${variable}=...")
  endif()
endforeach()

file(READ ${PAGE}/index.html page)
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
set(parts
  STYLE ${PAGE}/style.css
  ENGINE ${ENGINE}
  ENGINE_CALLS ${PAGE}/engine.js
  WORKER ${PAGE}/worker.js
  PLOTS ${PAGE}/plots.js
  TABLE_VIEW ${PAGE}/table_view.js
  APP ${PAGE}/app.js)
list(LENGTH parts count)
math(EXPR last "${count} - 1")
foreach(at RANGE 0 ${last} 2)
  math(EXPR file_at "${at} + 1")
  list(GET parts ${at} name)
  list(GET parts ${file_at} file)
  file(READ ${file} text)
  # Inside a script element, "</script" would end it early.
  string(FIND "${text}" "</script" closing)
  if(NOT closing EQUAL -1)
    message(FATAL_ERROR "${file} holds \"</script\", which would end its element early")
  endif()
  string(REPLACE "/*@${name}@*/" "${text}" page "${page}")
endforeach()
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(WRITE ${OUTPUT}.part "${page}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
