@echo off
keyb ru 866 > nul
d:\midnight
del c:\jsdos~1\dosbox~1.con
rd c:\jsdos~1
cls
echo on
CLOCK 73 1 1
DIR
