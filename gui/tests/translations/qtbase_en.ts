<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Other</name>
    <message>
        <source>Bye</source>
        <translation>Bye (other)</translation>
    </message>
</context>
</TS>
