.pragma library

// A falsy argument comes back unchanged; otherwise whether it holds a real time.
function isValid(date) {
    if (!date)
        return date;
    return !isNaN(date.getTime());
}
