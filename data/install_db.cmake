# Puts the freshly built DATA.MDB into the program's folder only where none exists: an
# existing file holds the user's data and is upgraded by the program itself.
if(NOT EXISTS ${OUT})
  get_filename_component(folder ${OUT} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE ${TEMPLATE} ${OUT}.tmp)
  file(RENAME ${OUT}.tmp ${OUT})
endif()
